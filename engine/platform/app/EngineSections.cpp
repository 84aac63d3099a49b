/*
 * Registers the engine's sections of the scene's state report. Each section is a callback that
 * reads the scene when it is called, so a report shows the values of that moment and not those at
 * registration.
 */
#include "engine/platform/app/EngineSections.hpp"

#include <string>

#include "engine/scene/StateReport.hpp"
#include "engine/ui/TextLabel.hpp"

namespace crumb {

namespace {

void WriteLabels(Scene& scene, JsonWriter& out) {
    out.BeginArray();
    for (const TextLabel* label : scene.FindObjectsOfType<TextLabel>()) {
        // Inactive or disabled labels are skipped; when none is left the section is still written,
        // as an empty array.
        if (!label->IsActiveAndEnabled()) continue;
        out.BeginObject();
        out.Key("path").String(label->GetTransform().Path());
        out.Key("text").String(label->Text());
        out.EndObject();
    }
    out.EndArray();
}

}  // namespace

// Unbound: they read only the scene, which owns the report and so outlives it.
void RegisterEngineSections(Scene& scene) {
    auto& report = scene.Service<StateReport>();
    report.Register("frames", StateReport::Section::Unbound([&scene](JsonWriter& out) {
                        out.Number(scene.GetTime().FrameCount());
                    }));
    // The precise clock is written in full, without the rounding allowance that the run's limits
    // add.
    report.Register("time", StateReport::Section::Unbound([&scene](JsonWriter& out) {
                        out.Number(scene.GetTime().NowPrecise());
                    }));
    report.Register("seed", StateReport::Section::Unbound([&scene](JsonWriter& out) {
                        out.Number(scene.GetRandom().GetSeed());
                    }));
    report.Register("labels", StateReport::Section::Unbound(
                                  [&scene](JsonWriter& out) { WriteLabels(scene, out); }));
}

}  // namespace crumb
