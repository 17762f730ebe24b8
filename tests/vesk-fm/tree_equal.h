// Compares two parsed documents as trees: root and every entry with its values, ignoring the
// source lines (a document written back has its own line numbers, comments and blank lines).
#pragma once

#include <string>

#include "vesk-fm/document.h"

// Empty when equal; otherwise the path of the first difference.
std::string tree_difference(const vesk_fm::FmDocument& a, const vesk_fm::FmDocument& b);
