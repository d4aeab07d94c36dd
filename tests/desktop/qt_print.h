// SPDX-License-Identifier: GPL-2.0-or-later
// Qt's strings as the tests' failures print them: as text.
#pragma once
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out) {
  *out << "{";
  for (const QString& text : list) *out << "\n  \"" << text.toStdString() << '"';
  *out << " }";
}
