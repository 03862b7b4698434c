/*
 * Four lines and four corner buttons form a frame around one object, linked under it so that they
 * follow it and are placed in its coordinates. Layout has two steps: every part is set from the
 * object's size, then KeepInside pulls in the sides that pass fixed limits in world coordinates.
 * Button clicks come back through ListenToMessage, which changes the object and has the board
 * record the change. The frame owns its parts but not the object, which must outlive its use here.
 */
#include "game/starstory/CStarObjOutsideRect.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/starstory/CStarObject.h"
#include "game/starstory/CStarWindow.h"

CStarObjOutsideRect::CStarObjOutsideRect(CStarObject* object, LxDBInterface* builder, LxDlgUnknown* dialog)
    : fObject(object)
{
    fLeft = MakeLine("STAR_VERTICAL_IMG", kLeft, dialog, builder);
    fRight = MakeLine("STAR_VERTICAL_IMG", kRight, dialog, builder);
    fTop = MakeLine("STAR_HORIZONTALE_IMG", kTop, dialog, builder);
    fBottom = MakeLine("STAR_HORIZONTALE_IMG", kBottom, dialog, builder);
    fEnlarge = MakeButton("ScaleBTN", kEnlarge, "ENLARGE", dialog, builder);
    fClose = MakeButton("FermerBTN", kClose, "CLOSE", dialog, builder);
    fFlip = MakeButton("FlipBTN", kFlip, "FLIP", dialog, builder);
    fReduce = MakeButton("ReduceBTN", kReduce, "REDUCE", dialog, builder);
    // Needs all eight parts, as it moves and resizes them without null checks.
    KeepInside();
}

CStarObjOutsideRect::~CStarObjOutsideRect()
{
    for (LxSprite* s : {static_cast<LxSprite*>(fLeft), static_cast<LxSprite*>(fRight), static_cast<LxSprite*>(fTop),
                        static_cast<LxSprite*>(fBottom), static_cast<LxSprite*>(fClose), static_cast<LxSprite*>(fReduce),
                        static_cast<LxSprite*>(fFlip), static_cast<LxSprite*>(fEnlarge)})
        delete s;
}

LxImage* CStarObjOutsideRect::MakeLine(const std::string& picture, int32_t position, LxDlgUnknown* dialog,
                                       LxDBInterface* builder)
{
    auto* line = new LxImage;
    line->SetFixedSize(true);
    if (builder)
        builder->SetupImage(line, picture, -1);
    line->SetFixedSize(true);
    if (dialog)
        dialog->AddChild(line);
    // Linking under the object comes after AddChild, so the object ends up as the parent that
    // PlaceLine's coordinates refer to.
    line->LinkUnder(fObject);
    line->SetElementName("Line");
    line->SetFlags(line->GetFlags() | kPexaCanvasElementNoPick);
    PlaceLine(line, position);
    return line;
}

LxButton* CStarObjOutsideRect::MakeButton(const std::string& description, int32_t position, const std::string& name,
                                          LxDlgUnknown* dialog, LxDBInterface* builder)
{
    auto* button = new LxButton;
    if (builder)
        builder->SetupButton(button, description, -1);
    if (dialog)
        dialog->AddChild(button);
    button->LinkUnder(fObject);
    // ListenToMessage tells the buttons apart by this name, so the two must agree.
    button->SetElementName(name);
    button->AddListener(this);
    PlaceButton(button, position);
    return button;
}

// The frame stands 6 units outside the object. For an object of 100 by 80, the top line starts at
// -6, 86 and is 112 long, and the left line starts at -6, -6 and is 92 high. The thickness stays
// that of the line's picture.
void CStarObjOutsideRect::PlaceLine(LxImage* line, int32_t position)
{
    if (!line)
        return;
    float W = 0, H = 0, lw = 0, lh = 0;
    fObject->GetSize(W, H);
    line->GetSize(lw, lh);
    switch (position) {
    case kTop:
        line->SetPosition(-6, H + 6, -2000);
        line->SetSize(W + 12, lh);
        break;
    case kBottom:
        line->SetPosition(-6, -6, -2000);
        line->SetSize(W + 12, lh);
        break;
    case kLeft:
        line->SetPosition(-6, -6, -2000);
        line->SetSize(lw, H + 12);
        break;
    case kRight:
        line->SetPosition(W + 6, -6, -2000);
        line->SetSize(lw, H + 12);
        break;
    default:
        break;
    }
}

void CStarObjOutsideRect::PlaceButton(LxButton* button, int32_t position)
{
    if (!button)
        return;
    float W = 0, H = 0, bw = 0, bh = 0;
    fObject->GetSize(W, H);
    button->GetSize(bw, bh);
    // Half the button's size is taken off so that its middle lies on the frame's corner: for an
    // object 100 wide and a button 20 wide, left is -16 and right is 96. The depth of -2001 sets
    // the buttons one step in front of the lines.
    const float left = -6 - bw * 0.5f, right = W + 6 - bw * 0.5f;
    const float bottom = -6 - bh * 0.5f, top = H + 6 - bh * 0.5f;
    switch (position) {
    case kFlip: button->SetPosition(left, bottom, -2001); break;
    case kReduce: button->SetPosition(right, bottom, -2001); break;
    case kClose: button->SetPosition(left, top, -2001); break;
    case kEnlarge: button->SetPosition(right, top, -2001); break;
    default: break;
    }
}

// Every part is placed afresh before the limits are applied, so trimming done for an earlier
// position or size does not carry over.
void CStarObjOutsideRect::UpdateLayout()
{
    PlaceLine(fLeft, kLeft);
    PlaceLine(fRight, kRight);
    PlaceLine(fTop, kTop);
    PlaceLine(fBottom, kBottom);
    PlaceButton(fEnlarge, kEnlarge);
    PlaceButton(fClose, kClose);
    PlaceButton(fFlip, kFlip);
    PlaceButton(fReduce, kReduce);
    KeepInside();
}

namespace {
void WorldXY(PexaElement* e, float& x, float& y)
{
    float z = 0;
    int16_t pitch = 0, yaw = 0, roll = 0;
    e->GetWorldPosition(x, y, z, pitch, yaw, roll);
}
void Move(PexaElement* e, float dx, float dy)
{
    const PexaVector3 p = e->GetPosition();
    e->SetPosition(p.x + dx, p.y + dy, p.z);
}
void Grow(PexaCanvasElement* e, float dw, float dh)
{
    e->SetSize(e->GetWidth() + dw, e->GetHeight() + dh);
}
}  // namespace

// Each side is checked by the world position of its own line. A side past its limit moves in by
// the excess, the two lines that meet it get shorter, and the two buttons on it move along. The
// sides are handled separately, so an object in a corner has two of them corrected.
void CStarObjOutsideRect::KeepInside()
{
    float x = 0, y = 0;
    WorldXY(fLeft, x, y);
    if (x < -165) {
        // A left line at -180 gives 15: it moves right by 15, and the top and bottom lines start
        // 15 later and lose 15 in length, so their right ends stay put. The excess is cut to whole
        // units, so -180.6 also gives 15.
        const float d = static_cast<int16_t>(static_cast<int32_t>(-165 - x));
        Move(fLeft, d, 0);
        Grow(fTop, -d, 0);
        Move(fTop, d, 0);
        Grow(fBottom, -d, 0);
        Move(fBottom, d, 0);
        Move(fClose, d, 0);
        Move(fFlip, d, 0);
    }
    WorldXY(fRight, x, y);
    if (x > 312) {
        // Negative here: a right line at 330 gives -18, which both moves it left and shortens the
        // top and bottom lines. Their left ends do not change, so they need no move.
        const float d = static_cast<int16_t>(static_cast<int32_t>(312 - x));
        Move(fRight, d, 0);
        Grow(fTop, d, 0);
        Grow(fBottom, d, 0);
        Move(fEnlarge, d, 0);
        Move(fReduce, d, 0);
    }
    WorldXY(fTop, x, y);
    if (y > 231) {
        // A top line at 240 gives -9, and the upright lines lose 9 at their upper ends only.
        const float d = static_cast<int16_t>(static_cast<int32_t>(231 - y));
        Move(fTop, 0, d);
        Grow(fLeft, 0, d);
        Grow(fRight, 0, d);
        Move(fEnlarge, 0, d);
        Move(fClose, 0, d);
    }
    WorldXY(fBottom, x, y);
    if (y < -130) {
        // A bottom line at -150 gives 20. The upright lines grow from their lower end, so they are
        // shortened by 20 and also raised by 20 to keep their tops in place.
        const float d = static_cast<int16_t>(static_cast<int32_t>(-130 - y));
        Move(fBottom, 0, d);
        Grow(fLeft, 0, -d);
        Move(fLeft, 0, d);
        Grow(fRight, 0, -d);
        Move(fRight, 0, d);
        Move(fReduce, 0, d);
        Move(fFlip, 0, d);
    }
}

// Compares addresses only, so null or an element from elsewhere on the board gives false.
bool CStarObjOutsideRect::IsFrameButton(const LxSprite* element) const
{
    return element && (element == fClose || element == fReduce || element == fFlip || element == fEnlarge);
}

LxImage* CStarObjOutsideRect::GetLine(int32_t position) const
{
    switch (position) {
    case kTop: return fTop;
    case kBottom: return fBottom;
    case kLeft: return fLeft;
    case kRight: return fRight;
    default: return nullptr;
    }
}

LxButton* CStarObjOutsideRect::GetButton(int32_t position) const
{
    switch (position) {
    case kFlip: return fFlip;
    case kReduce: return fReduce;
    case kClose: return fClose;
    case kEnlarge: return fEnlarge;
    default: return nullptr;
    }
}

// Without a board there is nowhere to record a change, so the click is ignored altogether.
void CStarObjOutsideRect::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != LxMsgClick || !data)
        return;
    auto* element = static_cast<LxSprite*>(data);
    CStarWindow* board = fObject->GetBoard();
    if (!board)
        return;
    const std::string& name = element->GetElementName();
    if (name == "FLIP") {
        fObject->Flip();
        board->RecordFlip(fObject);
    } else if (name == "ENLARGE") {
        // The size is recorded on both sides of the call because the step need not happen: an
        // image at 100 percent, or one whose next size is missing, keeps its size.
        board->RecordSizeBefore(fObject);
        fObject->Enlarge();
        board->RecordSizeAfter(fObject);
    } else if (name == "REDUCE") {
        board->RecordSizeBefore(fObject);
        fObject->Reduce();
        board->RecordSizeAfter(fObject);
    } else if (name == "CLOSE") {
        // Remove does its own recording and has the board discard the object, so nothing after
        // this may use fObject.
        fObject->Remove();
    }
}
