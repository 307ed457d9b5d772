// Marks what the HTML editing control library exports; everything else stays
// internal to it.
#pragma once

#define SCRIVLET_API __attribute__((visibility("default")))
