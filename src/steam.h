// The game-store platform: achievements and the installation folder. Not
// available on this system: initialisation fails and every query reports
// that no interface exists.
#ifndef VELMORA_STEAM_H
#define VELMORA_STEAM_H

#include <cstdint>

typedef uint32_t AppId_t;

class ISteamApps {
public:
    virtual ~ISteamApps() = default;
    // Writes the installation folder of app into folder; returns the length it needs.
    virtual uint32_t GetAppInstallDir(AppId_t app, char* folder, uint32_t folder_len) = 0;
};

class ISteamUtils {
public:
    virtual ~ISteamUtils() = default;
    virtual AppId_t GetAppID() = 0;
};

class ISteamUserStats {
public:
    virtual ~ISteamUserStats() = default;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
};

bool SteamAPI_Init();
void SteamAPI_Shutdown();
ISteamApps* SteamApps();
ISteamUtils* SteamUtils();
ISteamUserStats* SteamUserStats();

#endif
