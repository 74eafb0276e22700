// The session of the native programs: the files the machine options ask
// for, the console (terminal, window, keys, signals, host clock) and, in
// real time, the sound device, all hearing the song through one play window.
#pragma once
#include "host/native/live_devices.h"
#include "host/run/options.h"
#include "host/run/play_window.h"
#include "host/run/session.h"
#include "platform/pc_setup.h"

namespace host {

void SetUpNativeSession(Session& session, platform::Machine& machine, const HostOptions& options,
                        const platform::PcDevices& devices, LiveDevices& live, PlayWindow& play,
                        const SongStatus& status);

}  // namespace host
