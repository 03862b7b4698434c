// Something that can hold the princess buttons still: while any registered inhibitor answers
// true, the buttons ignore the pointer.
#pragma once

class CChooseInhibiteur {
public:
    virtual ~CChooseInhibiteur();
    virtual bool IsInhibiting();
};
