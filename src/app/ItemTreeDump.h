#pragma once

// The layout as text, one line per item, printed at launch: every root entry as "Page <id> title=<title>", then
// pages at two more blanks, folders as "Folder", a folder's pages as "FolderPage" two blanks in, their items two
// further in, applications as "App <id> bundle=<identifier>", unknown entries as "Unknown <id>", and a placeholder
// as "placeholder" at the start of its line. An absent title prints as "nil".

#include "model/LauchpadItem.h"

#include <QStringList>

#include <vector>

namespace quill {

QStringList itemTreeLines(const std::vector<LauchpadItem>& rootPages);
// Prints the lines to standard output.
void dumpItemTree(const std::vector<LauchpadItem>& rootPages);

} // namespace quill
