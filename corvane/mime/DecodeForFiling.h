// The decode a received message is filed by: EmlCompose::DecodeForSave
// without converting the bodies to wide text. Filing reads only header
// fields and whether the mail has attachments, and which parts are attached
// depends only on whether each body is there, which is kept
// (Email::textBodySkipped, htmlBodySkipped; textBody and htmlBody stay
// empty). Everything else, the debug lines and the Date line put into raw
// included, is as DecodeForSave's. Re-entrant.
#pragma once
#include <string>

struct Email;

bool DecodeForFiling(Email* email, std::string* raw);

// EmlCompose::Decode without converting the bodies, for a mail file filed as
// it stands (an import): the same result and record but for the bodies, kept
// as above; the text is not changed and no debug lines are written.
bool DecodeWithoutBodies(Email* email, const std::string& raw);
