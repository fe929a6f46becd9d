#pragma once

// Things that can sit where a reader expects a small regular file: each one blocks a careless read forever or
// grows its memory without end.

#include <QList>
#include <QMetaType>
#include <QString>

namespace quill::test {

enum class HostileFile {
    fifo,          // a named pipe with no writer
    devZeroLink,   // a link to /dev/zero
    devRandomLink, // a link to /dev/urandom
    hugeSparse,    // a sparse regular file of 8 GB
    directory,
};

// Puts a hostile file of `kind` at `path` in place of what is there, making the parent folders.
void placeHostileFile(const QString& path, HostileFile kind);

// Every kind with a row name, for the test tables.
QList<std::pair<const char*, HostileFile>> hostileFiles();
// Adds the column "hostile" and a row for every kind to the current test table.
void addHostileFileRows();

} // namespace quill::test

Q_DECLARE_METATYPE(quill::test::HostileFile)
