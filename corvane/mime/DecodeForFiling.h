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
