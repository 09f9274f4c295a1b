// Appending one fixed-size record to a record file (the address book, the call log) so that
// every later record stays aligned, whatever the file's tail holds.
//
// A file's tail may hold part of a record (a power loss during an older write, a file carried
// over from the Windows build) or bytes hidden behind a 0x1A end-of-file byte. Appending after
// such a tail would shift every later record. AppendRecord therefore first cuts the tail back
// to the last whole record: the cut bytes go to "NAME.damaged" beside the file (appended, so
// earlier damage is kept too), then the whole records and the new one replace the file through
// the crash-safe rewrite. A file without such a tail is appended to in place.
//
// Only the tail is looked at first: a file whose length is a whole number of records and
// whose last record holds no pair 0x0D 0x0A and no 0x1A is appended to without reading the
// rest, so an append costs the same however long the file has grown. Any other file is read
// whole to find its last whole record. (Damage further back that pairs 0x0D 0x0A happen to
// make up to a whole length goes unseen; it takes both a torn write and such pairs.)
//
// Threads: any thread; concurrent writers of one file are the caller's to keep apart.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/store_result.h"

inline constexpr char kDamagedSuffix[] = ".damaged";

// How many leading bytes of a file's raw contents hold whole records of recordSize bytes once
// read in Windows text mode (windows_text.h). Pure.
size_t WholeRecordsLength(std::string_view stored, size_t recordSize);

// Appends storedRecord (one record as stored on disk, already in Windows text mode) to file,
// whose records are recordSize bytes long once read.
StoreResult AppendRecord(const std::filesystem::path& file, size_t recordSize,
                         std::string_view storedRecord);
