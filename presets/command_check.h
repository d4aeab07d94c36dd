// SPDX-License-Identifier: GPL-2.0-or-later
// What a preset's tool commands may hold. The program itself gives each tool
// the files it works on (the source, the files of the working folder); a
// preset's command only tunes the encoding. An option that names a file, or a
// word a tool would take for its input, could make a tool write or read any
// file, so a preset holding one is never loaded.
#pragma once
#include <string>

enum class t_CommandFault {
  None,
  FileOption,  // `text`: an option, with its value, that names a file
  LooseWord,   // `text`: a word that is neither an option nor an option's value
  NoValue,     // `text`: the last option needs a value the command does not give
  Quotes,      // double quotes that do not pair up, or two in a row
};

struct t_CommandCheck {
  t_CommandFault fault = t_CommandFault::None;
  std::wstring text;  // as the tool would receive it
};

// The H.264 encoder's arguments, as the video stages put them after the
// program's name. The words are read as both the tool set's encoder and the
// encoder's own program read them: a word counts as an option's value only
// when every such reader takes it as one.
t_CommandCheck CheckVideoCommand(const std::wstring& command);

// The AAC encoder's arguments, with which its command line begins.
t_CommandCheck CheckAudioCommand(const std::wstring& command);

// True when `method` is empty or names a resize method of the encoder, in any
// letter case.
bool KnownResizeMethod(const std::wstring& method);

// The resize methods, for a message: "fastbilinear, bilinear, ..., spline".
std::wstring ResizeMethodList();
