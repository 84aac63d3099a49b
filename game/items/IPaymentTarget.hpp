#pragma once
// A place in the world that shows the goods paid to it (a construction site's counter): the
// inventory tells it when a paid good's flight arrives, not when it leaves.

class IPaymentTarget {
public:
    virtual ~IPaymentTarget() = default;
    virtual void UpdateText() = 0;
};
