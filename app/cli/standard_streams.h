// The standard streams as the process found them. A descriptor among 0, 1 and 2 that the caller
// closed ("nimbrel - >&-") would be taken by the next file the process opens (the display
// connection, the single-instance lock), and whatever is meant for the stream would be written
// into that file. So each closed one is opened on /dev/null before anything else opens a file.
#pragma once

namespace wqz_nimbrel {

struct StandardStreams {
    bool inputClosed = false;
    bool outputClosed = false;
    bool errorClosed = false;
    bool held = true;  // false: a closed one could not be opened on /dev/null
};

// Call first thing at entry: opens /dev/null on each closed standard descriptor and says which
// were closed.
StandardStreams HoldClosedStandardStreams();

// For "-": gives the standard output to the document alone. Returns a new descriptor of it (not
// passed on to started programs), and points descriptor 1 where standard error goes, so that
// whatever else writes to standard output (a plug-in's print) is seen there instead of landing
// in the document. -1 when that cannot be done.
int SetStandardOutputAsideForTheDocument();

}  // namespace wqz_nimbrel
