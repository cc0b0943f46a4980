// The capabilities report (--capabilities): what a drive can do, read from the drive itself with
// or without a disc. The window is made as for the report mode (FormCreate with the scan) but
// never shown; the drives are read off the window's thread, one thread per drive with --drive all.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/window/Unit1.h"
#include "drive/Capabilities.h"

// The lines of a drive's "[capabilities]" section: the text renderer's, each made safe for a
// terminal. The capabilities window shows the same lines.
std::vector<std::string> CapabilitiesSectionLines(const Capabilities& caps);
// The JSON document as --json prints it for one drive.
std::string CapabilitiesDocument(const Capabilities& caps);

// Reads drive list entry options.drive (or every entry with options.allDrives) and prints, as
// text, "[scan]", "[drives]" and per drive "[capabilities]" (with --drive all each after a line
// "[drive N]"), or with options.json one document (a list with --drive all). Returns the exit
// status: 0 when every drive was read, 1 when one was held by another program, 3 when there is no
// entry options.drive (or none at all).
int RunCapabilitiesMode(TForm1& form, const Options& options, std::ostream& out,
                        std::ostream& err);
