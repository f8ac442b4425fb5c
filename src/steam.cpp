/*
 * Stubs out the platform calls without state, so their order never matters.
 */
#include "steam.h"

bool SteamAPI_Init() { return false; }
void SteamAPI_Shutdown() {}
ISteamApps* SteamApps() { return nullptr; }
ISteamUtils* SteamUtils() { return nullptr; }
ISteamUserStats* SteamUserStats() { return nullptr; }
