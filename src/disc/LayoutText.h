// The layout report as text lines, from the value alone.
#pragma once

#include <string>
#include <vector>

#include "disc/Layout.h"

std::vector<std::string> LayoutText(const Layout& layout);

// Parts of the text, for views that show the sessions in a table of their own: the medium and
// disc status lines that open the report; the names of one data session, without indent; the
// disc's lines that close it (totals, READ CAPACITY, MCN, CD-Text, disc IDs, notes).
std::vector<std::string> LayoutHeadLines(const Layout& layout);
std::vector<std::string> LayoutVolumeLines(const VolumeNames& names);
std::vector<std::string> LayoutDiscLines(const Layout& layout);
