// Where the document read from standard input goes back to: the process's standard output.
#pragma once

namespace wqz_nimbrel {

class File;

// Every byte of the document as the user sees it, in order; false at the first failed write.
bool WriteDocumentToStandardOutput(const File& file);

}  // namespace wqz_nimbrel
