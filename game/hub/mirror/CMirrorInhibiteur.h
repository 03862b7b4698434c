// What a button set asks before it reacts to the pointer: while the answer is true, enter,
// leave and click events of its buttons are ignored.
#pragma once

class CMirrorInhibiteur {
public:
    virtual ~CMirrorInhibiteur() = default;
    virtual bool IsInhibited() = 0;
};
