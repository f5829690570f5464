// What the transfer page tells the user when a copy, rename, delete or new folder
// fails: the cause in the user's words, from the device's result code or the PC's
// error number, with the device's code only as a detail.
#pragma once

#include "copy/Copy.h"

#include <QString>

// The cause of a device request's failure: "the device stopped answering",
// "there is no room left", ...; empty when the code tells nothing the user can
// act on.
QString CauseOfCode(DWORD code);
// The cause of a failed PC file operation by its error number; empty for one
// without a word of its own.
QString CauseOfErrno(int error);
// The cause of a file's copy outcome: from its code, from the PC error its reason
// names, else the engine's own words.
QString CauseOfOutcome(const copy::FileOutcome& outcome);
// " (device code 0x8009)" for a device's code, empty for none.
QString CodeDetail(DWORD code);
// "`name`: `cause`" with the code's detail.
QString FailureLine(const QString& name, const QString& cause, DWORD code);
// The sentence of string `textId` ("%1 was not copied: %2%3.") for one file.
QString FailureSentence(unsigned textId, const QString& name, const QString& cause, DWORD code);
// One box, titled with the program's name, that lists `lines` under `header` in a
// scrolling list.
void ShowFailureList(const QString& header, const QStringList& lines, bool failed);
// The object name of that list.
inline constexpr char FAILURE_LIST_NAME[] = "failureList";
