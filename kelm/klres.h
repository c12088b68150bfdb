// The engine's one entry to the resource table: the record of a name and
// extension, entered when the file exists; null when it does not. Nothing
// is read.
#pragma once

struct ztResourceRecord;

ztResourceRecord* klResourceLookup(const char* name, const char* ext);
