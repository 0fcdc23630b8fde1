#pragma once
// The operator's side of library file export and import: choosers and
// outcome messages around the file operations of the method library.
// Both show their dialogs without a parent window.

// Exports the working library of a kind into a folder the operator chooses.
void unload_library_file(int kind);
// Replaces the working library of a kind by a file the operator chooses;
// open methods trees of that kind reload themselves afterwards. A file that
// is not an intact library of that kind is refused with the reason.
void load_library_file(int kind);
