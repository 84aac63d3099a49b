#pragma once
// Marks one wood piece of a tree: the pieces are knocked out in the order they are found.

#include "engine/scene/Component.hpp"

class Wood : public crumb::Component {};
