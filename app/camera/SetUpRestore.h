#pragma once

namespace corvane {

// What follows a camera's set-up once its first frame is analysed. Every set-up (the first
// connection, the watch's reopening, a plug-in, Try Again) sets the analysis up anew and so loses
// its boxes and its view. The start restores the current ROI record whole. A later set-up in the
// same run is a reconnection: it brings the framing back (the record's boxes, the people looked
// for again) and keeps the view the user has now (display mode, field of view, mirror, turn,
// band, tracking); the boxes the user had in force with the same camera (drawn, pinned, ignore
// areas) are carried into it instead of the record's, so a glitch or an unplug costs nothing.
class SetUpRestore {
 public:
  struct Situation {
    // A camera was set up and framed before in this run: this set-up reconnects.
    bool reconnection = false;
    // The boxes in force were taken from this camera, at the source size of the new set-up.
    bool sameCamera = false;
    bool sameSize = false;
    int boxesInForce = 0;  // drawn and pinned
    int ignoreAreasInForce = 0;
    // The settings' enableNewDetectLayout and enableLaunchDetect are both on.
    bool launchDetectAsked = false;
  };
  struct Plan {
    // The current ROI record's preset, boxes and ignore areas.
    bool restoreRecord = true;
    // Its display mode, field of view, mirror, turn, band and tracking; else the user's stay.
    bool recordView = true;
    // The boxes and ignore areas in force before the set-up go into the new one; the record's
    // at their places stay out.
    bool carryBoxes = false;
    bool launchDetect = false;

    bool operator==(const Plan&) const = default;
  };

  static Plan plan(const Situation& situation);
};

}  // namespace corvane
