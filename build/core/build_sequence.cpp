#include "build/core/build_sequence.h"

#include "build/core/build_text.h"

namespace build {

AutoResetEvent& OutputEvent() {
    static AutoResetEvent event;
    return event;
}

std::atomic<int> g_replaceOutput{1};
std::atomic<bool> g_noRelayEndpoint{false};

int BuildWaitThread(BuildHost& host, const StopSource& stop, const BuildWaits& waits) {
    if (OutputEvent().Wait(waits.output, &stop) && !stop.StopRequested()) host.PostBuildDone();
    return 0;
}

int BuildSequenceThread(BuildHost& host, const StopSource& stop, const std::string& path,
                        bool runAfterBuild, const BuildWaits& waits, bool debugInfo) {
    if (path.empty()) return 0;
    // One directory serves all three steps, even where a replacement would change it.
    const PathParts source = SplitPath(path);

    g_replaceOutput = 1;
    // The relay hands its argument to the tool split at blanks: options go in front.
    const auto withOption = [debugInfo](std::string_view option, const std::string& name) {
        return debugInfo ? std::string(option) + " " + name : name;
    };
    if (stop.StopRequested() ||
        !host.StartRelay(withOption(kDebugAssembleOption, source.fileName), source.directory,
                         false))
        return 0;
    host.ResetLineShift();
    BuildWaitThread(host, stop, waits);
    if (!stop.SleepFor(waits.pauseAfterCompile)) return 0;
    if (ContainsErrorMarker(host.OutputSnapshot())) return 0;

    const std::string objectPath = ReplaceExtension(path, ".asm", ".obj");
    g_replaceOutput = 0;
    if (stop.StopRequested() ||
        !host.StartRelay(withOption(kDebugLinkOption, SplitPath(objectPath).fileName),
                         source.directory, false))
        return 0;
    BuildWaitThread(host, stop, waits);
    if (!runAfterBuild || stop.StopRequested()) return 0;

    const std::string programPath = ReplaceExtension(objectPath, ".obj", ".exe");
    host.StartRelay(SplitPath(programPath).fileName, source.directory, true);
    return 0;
}

} // namespace build
