// Failure causes in the user's words.
#include "transfer/FailureText.h"

#include "appcore/ResString.h"
#include "resources/Resources.h"
#include "skin/SkinMessageBox.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The list lies where the box's message would.
constexpr QRect kListRect(90, 12, 320, 118);

// Whether the engine's reason names the PC's text of `error`, as strerror gives it.
bool ReasonNames(const std::string& reason, int error) {
    // The text must stand at the very end of the reason, so "x: Permission denied" names EACCES
    // where strerror gives those words. The length test comes first because the unsigned
    // subtraction would wrap for a shorter reason.
    const std::string text = std::strerror(error);
    return reason.size() >= text.size() &&
           reason.compare(reason.size() - text.size(), text.size(), text) == 0;
}

} // namespace

QString CauseOfCode(DWORD code) {
    // The device's flag is taken off so that one switch serves both sides; fromDevice keeps the
    // origin for the results whose meaning depends on it.
    const DWORD plain = code & ~dtp::DTP_DEVICE_CODE;
    const bool fromDevice = (code & dtp::DTP_DEVICE_CODE) != 0;
    switch (plain) {
    case dtp::DTP_RESULT_NoConnection:
    case dtp::DTP_RESULT_TransmitDisconnect:
    case dtp::DTP_RESULT_CommandTimeOut:
        return LoadResString(IDS_CAUSE_DEVICE_GONE);
    case dtp::DTP_RESULT_ErrorFormat:
        // A path the wire cannot carry, or one the device could not read.
        return LoadResString(IDS_CAUSE_NAME_DEVICE);
    case dtp::DTP_RESULT_FileSizeExceedLimit:
        return LoadResString(IDS_CAUSE_NO_ROOM);
    case dtp::DTP_RESULT_TransmitPathNotExists:
        return LoadResString(IDS_CAUSE_FOLDER_MISSING);
    case dtp::DTP_RESULT_DeviceCopyDiffers:
    case dtp::DTP_RESULT_LocalCopyDiffers:
        return LoadResString(IDS_CAUSE_DIFFERS);
    case dtp::DTP_RESULT_ServerAlreadyTransmitting:
        // The client's word for a PC file it cannot open or create.
        return fromDevice ? QString() : LoadResString(IDS_CAUSE_PC_FILE);
    case dtp::DTP_RESULT_CreateFileFailure:
    case dtp::DTP_RESULT_WriteFileFailure:
    case dtp::DTP_RESULT_CreateDirectoryFailure:
    case dtp::DTP_RESULT_MoveFileFailure:
    case dtp::DTP_RESULT_DeleteFileFailure:
    case dtp::DTP_RESULT_CopyFileFailure:
        // From the PC side these give no cause, which lets CauseOfOutcome fall back on the
        // engine's reason.
        return fromDevice ? LoadResString(IDS_CAUSE_DEVICE_REFUSED) : QString();
    default:
        return QString();
    }
}

QString CauseOfErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return LoadResString(IDS_CAUSE_PERMISSION);
    case ENAMETOOLONG:
        return LoadResString(IDS_CAUSE_NAME_PC);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return LoadResString(IDS_CAUSE_NO_ROOM);
    case ENOENT:
        return LoadResString(IDS_CAUSE_MISSING);
    case EEXIST:
    case ENOTEMPTY:
        return LoadResString(IDS_CAUSE_NAME_TAKEN);
    default:
        return QString();
    }
}

namespace {

// Whether a failure of the PC file came from a path longer than a transfer can
// name: the longer of the two paths counts, as a download writes beside its target.
bool PathTooLongForTransfer(const copy::FileOutcome& outcome) {
    constexpr std::size_t kTemporaryNameRoom = 16;
    // Lengths are in bytes, with 16 kept free: were the path field 260 bytes, a path of 244 would
    // count as too long and one of 243 would not.
    return outcome.code == dtp::RESULT_LOCAL_FILE_FAILED &&
           std::max(outcome.source.size(), outcome.target.size()) + kTemporaryNameRoom >=
               sizeof(dtp::DtpTransFile::path);
}

} // namespace

// The first test that matches decides, from the most specific to the least: path length, the
// engine's fixed phrases, the PC error at the reason's end, the result code, and last the reason
// itself.
QString CauseOfOutcome(const copy::FileOutcome& outcome) {
    const std::string& reason = outcome.reason;
    if (PathTooLongForTransfer(outcome)) {
        // A leading backslash marks a device path, so the target alone tells the direction. The
        // empty test must come first, as front() needs a character.
        const bool toDevice = !outcome.target.empty() && outcome.target.front() == '\\';
        return LoadResString(toDevice ? IDS_CAUSE_NAME_DEVICE : IDS_CAUSE_NAME_PC);
    }
    // This phrase may stand anywhere in the reason; the rfind calls below, given position 0, match
    // at its start alone.
    if (reason.find("no room") != std::string::npos) {
        return LoadResString(IDS_CAUSE_NO_ROOM);
    }
    if (reason.rfind("cancelled", 0) == 0) {
        return LoadResString(IDS_CAUSE_CANCELLED);
    }
    if (reason.rfind("already there", 0) == 0) {
        return LoadResString(IDS_CAUSE_SAME_FILE);
    }
    if (reason.rfind("the device cannot hold", 0) == 0 ||
        reason.rfind("not a name the device", 0) == 0) {
        return LoadResString(IDS_CAUSE_NAME_DEVICE);
    }
    if (reason.rfind("not a name that can be stored here", 0) == 0) {
        return LoadResString(IDS_CAUSE_NAME_PC);
    }
    // ENOENT, EEXIST and ENOTEMPTY have a cause in CauseOfErrno but are not looked for here, so a
    // reason ending in one of them goes on to the result code.
    for (const int error : {EACCES, EPERM, EROFS, ENAMETOOLONG, ENOSPC, EDQUOT, EFBIG}) {
        if (ReasonNames(reason, error)) {
            return CauseOfErrno(error);
        }
    }
    const QString byCode = CauseOfCode(outcome.code);
    return byCode.isEmpty() ? QString::fromLocal8Bit(reason) : byCode;
}

QString CodeDetail(DWORD code) {
    if ((code & dtp::DTP_DEVICE_CODE) == 0) {
        return QString();
    }
    // At least four hexadecimal digits, padded with zeros, and the device's flag stays in the
    // number shown.
    return LoadResString(IDS_DEVICE_CODE)
        .replace(QLatin1String("%1"), QStringLiteral("0x%1").arg(code, 4, 16, QLatin1Char('0')));
}

QString FailureLine(const QString& name, const QString& cause, DWORD code) {
    return name + QStringLiteral(": ") + cause + CodeDetail(code);
}

QString FailureSentence(unsigned textId, const QString& name, const QString& cause, DWORD code) {
    // All three values go in with one arg call, so a file name that itself contains "%2" is not
    // taken for a placeholder.
    return LoadResString(textId).arg(name, cause, CodeDetail(code));
}

void ShowFailureList(const QString& header, const QStringList& lines, bool failed) {
    CSkinMessageBox box;
    box.m_caption = LoadResString(IDS_APP_TITLE);
    box.m_flags = failed ? MB_ICONHAND : 0;
    // The box is the list's parent and deletes it on leaving this function.
    auto* list = new QPlainTextEdit(&box);
    list->setObjectName(QString::fromLatin1(FAILURE_LIST_NAME));
    list->setReadOnly(true);
    list->setGeometry(kListRect);
    list->setPlainText(header + u'\n' + lines.join(u'\n'));
    box.DoModal();
}
