// What an offscreen buffer made by the DirectDraw video engine needs of that engine to copy
// itself onto the screen: whether the engine holds the screen exclusively, whether it flips,
// and its primary and back surfaces. The DirectDraw engine implements it.
#pragma once

struct IDirectDrawSurface7;

class PexaDXScreen {
public:
    virtual bool IsExclusive() const = 0;
    virtual bool IsFlipping() const = 0;
    virtual IDirectDrawSurface7* GetPrimarySurface() const = 0;
    // The back surface of the flipping chain; none when not flipping.
    virtual IDirectDrawSurface7* GetBackSurface() const = 0;

protected:
    ~PexaDXScreen() = default;
};
