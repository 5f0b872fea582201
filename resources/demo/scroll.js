// A screen's list that scrolls as a finger drags it, as the wheel turns and by the arrow keys; the
// list keeps its offset within its content. A press that moved is a drag: `dragged` tells
// a tap's handler to let it be.
var kTapSlop = 8; // a press that moves further than this is a drag, not a tap
var kWheelStep = 48, kKeyStep = 40; // pixels a wheel notch and an arrow key scroll
var kUp = 38, kDown = 40;
var scrolling = null;
var pressY = 0, pressScrolled = 0, dragged = false;

function scrollWith(box) {
    scrolling = box;
    box.addEventHandler("mouseDown", "onScrollPress");
    box.addEventHandler("mouseDrag", "onScrollDrag");
    var root = __scriptHelper.getSceneProxy().rootBox;
    root.addEventHandler("mouseWheel", "onScrollWheel");
    root.addEventHandler("keyDown", "onScrollKey");
}

function scrollOffset() {
    return Number(scrolling.scrollOffsetY) || 0;
}

function scrollTo(offset) {
    scrolling.scrollOffsetY = Math.max(0, offset);
}

// Whether the list shows its end (or has nothing to scroll): the list keeps the offset within its
// content, so the end is where an offset past it stops.
function scrolledToEnd() {
    var now = scrollOffset();
    scrollTo(1000000);
    var end = scrollOffset();
    if (end != now) scrollTo(now);
    return end - now <= 2;
}

function onScrollPress(e) {
    pressY = e.screenY;
    pressScrolled = scrollOffset();
    dragged = false;
}

function onScrollDrag(e) {
    if (Math.abs(pressY - e.screenY) > kTapSlop) dragged = true;
    scrollTo(pressScrolled + (pressY - e.screenY));
}

// The wheel's detail is 120 a notch, positive away from the user: the list goes back.
function onScrollWheel(e) {
    scrollTo(scrollOffset() - Math.round(e.detail * kWheelStep / 120));
}

function onScrollKey(e) {
    if (e.virtualKeyCode == kUp) scrollTo(scrollOffset() - kKeyStep);
    else if (e.virtualKeyCode == kDown) scrollTo(scrollOffset() + kKeyStep);
}
