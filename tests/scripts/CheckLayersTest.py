#!/usr/bin/env python3
"""Runs scripts/check-layers over small made-up trees: each broken rule is caught at its line.

Usage: CheckLayersTest.py PATH/TO/check-layers
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = None

LAYERS = """\
| module | what it is | may include |
|---|---|---|
| `math` | numbers | nothing |
| `scene` | objects | `math` |
| `platform` | the loop | `math`, `scene` |
| `game` | gameplay | `math`, `scene` |
| `app` | executables | `game`, `platform`, `scene` |

| library | headers | may appear in |
|---|---|---|
| SDL2 | `SDL*` | `engine/platform/*/Sdl*` |
| GLM | `glm/*` | `engine/math/*.cpp` |
"""

# A tree that keeps every rule; each case below adds or replaces files in it.
CLEAN = {
    "engine/math/Math.hpp": "#pragma once\n",
    "engine/math/Math.cpp": '#include "engine/math/Math.hpp"\n#include <glm/glm.hpp>\n',
    # A header of our own whose name looks like a library's is still ours.
    "engine/scene/Scene.hpp": '#pragma once\n#include "SDLNames.hpp"\n#include "engine/math/Math.hpp"\n',
    "engine/scene/SDLNames.hpp": "#pragma once\n#include <vector>\n",
    "engine/platform/sdl/SdlBackend.hpp": "#pragma once\n",
    "engine/platform/sdl/SdlBackend.cpp": '#include <SDL.h>\n#include "engine/math/Math.hpp"\n',
    "game/core/Farm.hpp": '#pragma once\n#include "Crop.hpp"\n#include "engine/scene/Scene.hpp"\n',
    "game/core/Crop.hpp": "#pragma once\n",
    "app/main.cpp": '#include "engine/platform/sdl/SdlBackend.hpp"\n  #  include "game/core/Farm.hpp"\n',
}


def run(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {"docs/LAYERS.md": layers, **CLEAN, **files}.items():
            path = Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class CheckLayersTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        code, out = run({})
        self.assertEqual(code, 0, out)

    def test_each_broken_rule_names_its_file_line_and_rule(self):
        cases = [
            ("upward include",
             {"engine/scene/Window.hpp": '#pragma once\n\n#include "engine/platform/sdl/SdlBackend.hpp"\n'},
             "engine/scene/Window.hpp:3: [upward include] scene includes engine/platform/sdl/"),
            ("upward through a relative path",
             {"engine/scene/Window.cpp": '#include "../platform/sdl/SdlBackend.hpp"\n'},
             "engine/scene/Window.cpp:1: [upward include] scene includes ../platform/sdl/"),
            ("lower module its row does not name",
             {"game/core/Loop.cpp": '#include "engine/platform/sdl/SdlBackend.hpp"\n'},
             "game/core/Loop.cpp:1: [dependency not in the table] game includes"),
            ("engine includes the game",
             {"engine/platform/app/App.cpp": '#include "game/core/Crop.hpp"\n'},
             "engine/platform/app/App.cpp:1: [engine includes the game]"),
            ("module missing from the table",
             {"engine/audio/Mixer.cpp": '#include "engine/math/Math.hpp"\n'},
             "engine/audio/Mixer.cpp:1: [module not in the table] engine/audio"),
            ("library header in the game",
             {"game/core/Crop.hpp": "#pragma once\n#include <SDL.h>\n"},
             "game/core/Crop.hpp:2: [third-party header] SDL2 header <SDL.h>"),
            ("library header in a header of its own module",
             {"engine/math/Math.hpp": "#pragma once\n#include <glm/vec3.hpp>\n"},
             "engine/math/Math.hpp:2: [third-party header] GLM header <glm/vec3.hpp>"),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)
                self.assertEqual(out.count(": ["), 1, out)

    def test_a_cycle_is_reported_with_the_includes_that_close_it(self):
        code, out = run({
            "engine/math/Math.cpp": '#include "engine/scene/Scene.hpp"\n',
            "engine/scene/Scene.cpp": '#include "engine/math/Math.hpp"\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn("[cycle between modules] math -> scene -> math "
                      "(engine/math/Math.cpp:1, engine/scene/", out)

    def test_a_table_that_points_up_is_refused(self):
        layers = LAYERS.replace("| `math` | numbers | nothing |", "| `math` | numbers | `scene` |")
        code, out = run({}, layers)
        self.assertEqual(code, 2, out)
        self.assertIn("docs/LAYERS.md:3: `math` may include `scene`, which is not listed before it",
                      out)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
