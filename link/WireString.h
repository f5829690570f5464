// Wire strings: the plain (ASCII) and the marked (UTF-16LE behind FF FE) forms of
// strings in packets, and the escaped ANSI text ("%41%4E") of names that the code
// page cannot hold. The caller names the code page of the ANSI side.
#pragma once

#include "platform/CodePage.h"
#include "platform/WinTypes.h"

#include <cstddef>

namespace dtp {

bool IsPlainAscii(const char* text);

// Writes the marked form of escaped text into `wire` (at most `capacity` bytes) and
// returns its byte count; 0 when the text is not escaped text or does not fit.
int UnescapeWireString(const char* text, BYTE* wire, std::size_t capacity);

// Writes the wire form of `text`, ANSI text in `codePage`, into `wire` (at most
// `capacity` bytes) and returns its byte count, terminator and mark included; 0 when
// the text cannot be converted or its wire form does not fit.
int EncodeWireString(const char* text, BYTE* wire, std::size_t capacity,
                     const platform::CodePage& codePage);

// The number of bytes the wire string at `wire` occupies, terminator included, or
// 0 when no terminator lies within `available` bytes.
std::size_t WireStringSize(const BYTE* wire, std::size_t available);

// Writes the ANSI text in `codePage` of the wire string at `wire` (which may not reach past
// `available` bytes) into `text` (`textSize` bytes, terminator included) and returns
// the bytes the wire string occupies; 0 when it is not terminated within
// `available`, or its text does not fit `textSize`. Nothing is written past
// `textSize`.
int DecodeWireString(const BYTE* wire, std::size_t available, char* text, std::size_t textSize,
                     const platform::CodePage& codePage);

} // namespace dtp
