// The chat libraries the netplay screens use: the moderation list and the emoji text path.
#ifndef LAUNCHER_NP_CHAT_LINKS_H
#define LAUNCHER_NP_CHAT_LINKS_H

#include "launcher/chat/emoji_text.h"
#include "launcher/chat/zeltra_moderation.h"

#endif
