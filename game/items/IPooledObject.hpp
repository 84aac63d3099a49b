#pragma once
// What a pooled object does each time the pool hands it out.

class IPooledObject {
public:
    virtual ~IPooledObject() = default;
    // Called on every hand-out, once the object is active and placed.
    virtual void OnObjectSpawn() = 0;
};
