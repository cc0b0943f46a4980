// The layout report (--layout): what is on the disc, read from the drive without changing it. As
// the capabilities report: the window is made (FormCreate with the scan) but never shown; the
// drives are read off the window's thread, one thread per drive with --drive all.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/window/Unit1.h"
#include "disc/Layout.h"

// Reads drive list entry options.drive (or every entry with options.allDrives) and prints, as
// text, "[scan]", "[drives]" and per drive "[layout]" (with --drive all each after a line
// "[drive N]"), or with options.json one document (a list with --drive all). Returns the exit
// status: 0 when every drive was read, 1 when one was held by another program or had no disc, 3
// when there is no entry options.drive (or none at all).
int RunLayoutMode(TForm1& form, const Options& options, std::ostream& out, std::ostream& err);

// The report's lines as the [layout] section prints them (text of the disc made safe for a
// terminal), and the JSON document as --json prints it for one drive.
std::vector<std::string> LayoutSectionLines(const Layout& layout);
std::string LayoutDocument(const Layout& layout);
