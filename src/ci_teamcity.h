// TeamCity: service messages in the build's log, which TeamCity takes out
// of the log and shows as inspections of the build and, for a failed
// build, its problem. Each is one line; huecap writes it right after the
// message it tells of.
#pragma once

#include <stddef.h>

#include "ci_message.h"
#include "out_buffer.h"

// A value between the quotes, as TeamCity reads it: |' || |[ |] |n |r,
// U+0085 U+2028 U+2029 as |x |l |p, other control characters and bytes of
// no well-formed UTF-8 character as |0xNNNN (U+FFFD for the latter).
void teamcity_value(out_buffer *b, const char *text, size_t length);

// The inspection type a message is of: its code, else its kind.
ci_text teamcity_type(const ci_message *m);

// "##teamcity[inspectionType ...]", once for each type, before the first
// inspection of it.
void teamcity_inspection_type(out_buffer *b, const ci_message *m);
// "##teamcity[inspection ...]" for one distinct message; file is the path
// as TeamCity names it (relative to the checkout).
void teamcity_inspection(out_buffer *b, const ci_message *m, const char *file,
                         size_t file_length);
// "##teamcity[buildProblem ...]" for the first error of a failed build;
// the identity (TeamCity takes 60 characters) is the same for the same
// error, so that TeamCity tells a new problem from one seen before.
void teamcity_build_problem(out_buffer *b, const char *file, size_t file_length,
                            const ci_message *m);
