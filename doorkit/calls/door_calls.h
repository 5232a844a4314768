// The calls a door author reaches for beyond the kit's session: the caller as facts, colour
// codes in text, one-key answers and menus, paging, files with keys, a filtered line, the
// sysop paged, hooks around the chat and the shell, names for the kit's tables, and the files
// a door's nodes share.
#pragma once

#include "doorkit/calls/caller_facts.h"
#include "doorkit/calls/colour_text.h"
#include "doorkit/calls/file_show.h"
#include "doorkit/calls/kit_names.h"
#include "doorkit/calls/lightbar.h"
#include "doorkit/calls/misuse.h"
#include "doorkit/calls/prompts.h"
#include "doorkit/calls/shared_file.h"
#include "doorkit/calls/sysop_page.h"
