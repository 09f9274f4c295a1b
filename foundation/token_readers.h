// Token and tag readers: the small parsers every wire format of the dialer is walked with.
//
// Position-driven readers (NextNumber, NextToken, NextTokenCopy) advance a signed index over
// a FixedBuffer; lookups (FindTag, TagText, TagNumber, TextField) read '<NAME>value' tags and
// ':'-separated tables. None of them fails: past the end they give 0 or an empty text.
//
// Threads: safe from any thread. The scratch buffer that NextToken, EmptyText and LiteralText
// return is per thread, valid until the same thread's next call of one of these functions.
#pragma once

#include <cstdint>

#include "foundation/fixed_buffer.h"

FixedBuffer& ScratchBuffer();

int32_t NextNumber(const FixedBuffer& text, int32_t& pos, char stop1, char stop2);
FixedBuffer& NextToken(const FixedBuffer& text, int32_t& pos, char stop1, char stop2);
FixedBuffer& NextTokenCopy(FixedBuffer& out, const FixedBuffer& text, int32_t& pos, char stop1,
                           char stop2);
FixedBuffer& EmptyText();
FixedBuffer& LiteralText(const char* text);

// Index of the '<' that opens '<name>', or -1.
int32_t FindTag(const FixedBuffer& source, const char* name);
// The text after '<name>' up to the next '<' or the end; empty when the tag is absent.
FixedBuffer& TagText(FixedBuffer& out, const FixedBuffer& source, const char* name);
// The digits after '<name>' up to the next '<', other bytes skipped; 0 when absent.
int32_t TagNumber(const FixedBuffer& source, const char* name);
// Entry n of a ':'-separated list; empty past the last entry.
FixedBuffer& TextField(FixedBuffer& out, const FixedBuffer& list, int n);
