// The engine's one entry to the resource table: the record of a name and
// extension, entered when the file exists; null when it does not. Nothing
// is read.
#pragma once

struct ztResourceRecord;

ztResourceRecord* klResourceLookup(const char* name, const char* ext);

// A file that does not decode: the user is told which and why (a box
// captioned "Kelm"), and the record keeps neither bytes nor object.
void klResourceReject(ztResourceRecord* r, const char* ext, const char* why);
