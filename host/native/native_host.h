// The session of the native programs: the files the machine options ask
// for, the console (terminal, window, keys, signals, host clock) and, in
// real time, the sound device.
#pragma once
#include "host/options.h"
#include "host/session.h"
#include "platform/pc_setup.h"

namespace host {

void SetUpNativeSession(Session& session, platform::Machine& machine, const HostOptions& options,
                        const platform::PcDevices& devices);

}  // namespace host
