// Desktop services the engine asks the operating system for: the application
// bundle's folders, modal alerts and opening an address in its default handler.
#ifndef VELMORA_PLATFORM_H
#define VELMORA_PLATFORM_H

#include "CBString.h"

struct BundleInfo {
    bool found = false;
    CBString resource_dir;  // the bundle's resource folder, or ""
    CBString bundle_path;   // the bundle itself, or ""
    CBString parent_dir;    // the folder holding the bundle, or ""
};

// A bundle exists only when the program runs from "X.app/Contents/MacOS".
BundleInfo platformFindBundle();
// The same test on a given folder of the executable (for tests).
BundleInfo platformBundleFromExeDir(const CBString& exe_dir);

enum AlertLevel { alert_stop = 0, alert_caution = 1, alert_note = 2 };

// Shows a modal alert only when VELMORA_ALERT_BOX=1 asks for it, SDL's video
// is running and the driver is not the headless one; otherwise nothing (the
// caller has printed the message already).
void platformAlert(int level, const char* header, const char* message);

// Opens an absolute http, https or mailto URL with xdg-open, passed as one
// argument and never through a shell; the opener is reaped. Refuses any
// other scheme and bytes that no URL holds. True when the opener was started.
bool platformOpenAddress(const char* address);
// The check platformOpenAddress applies.
bool platformAddressAcceptable(const char* address);

#endif
