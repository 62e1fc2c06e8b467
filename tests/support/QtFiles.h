#pragma once
// ReadAll and WriteAll for the paths Qt tests build as QString.
#include <QFile>
#include <QString>

#include "tests/support/Files.h"

namespace testsupport {

inline std::string ReadAll(const QString& path) { return ReadAll(QFile::encodeName(path).toStdString()); }

inline void WriteAll(const QString& path, const std::string& bytes) {
  WriteAll(QFile::encodeName(path).toStdString(), bytes);
}

}  // namespace testsupport
