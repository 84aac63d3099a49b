#pragma once
// Makes every gameplay component known to scene and template files by its name.

namespace crumb {
class ComponentRegistry;
}

void RegisterGameComponents(crumb::ComponentRegistry& registry);
