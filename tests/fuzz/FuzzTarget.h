#pragma once

// A fuzz target: one reader of outside data fed arbitrary bytes. Nothing may crash, hang or grow without bound;
// what the reader makes of the bytes does not matter. Each target defines LLVMFuzzerTestOneInput; with clang it is
// also built for libFuzzer, and every build runs it over its committed seed corpus (FuzzCorpusMain.cpp).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quill::fuzz {

inline QByteArray input(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A folder of this process's own for the files a target writes, removed at exit.
QString scratchFolder();
// Writes `bytes` to `path`, making its folder.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace quill::fuzz
