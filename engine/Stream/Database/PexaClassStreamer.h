// The virtual base of every class that streams itself: the stream operators call these.
#pragma once

class PexaStream;

class PexaClassStreamer {
public:
    virtual ~PexaClassStreamer();
    // Read or write the object's own data at the stream's position. The base does nothing.
    virtual void ReadClassData(PexaStream& stream);
    virtual void WriteClassData(PexaStream& stream);
};
