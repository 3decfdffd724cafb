#pragma once

namespace corvane {

// What follows a camera's set-up once its first frame is analysed. Every set-up (the first
// connection, the watch's reopening, a plug-in, Try Again) sets the analysis up anew and so loses
// its boxes and its view. The start restores the current ROI record whole. A later set-up in the
// same run is a reconnection: it puts back the picture as the user left it: the view the user
// has now (display mode, field of view, mirror, turn, band, tracking), the boxes the user had in
// force with the same camera (drawn, pinned) and the ignore areas, each once, and the people
// looked for again; so a glitch or an unplug costs nothing. The record's own boxes and ignore
// areas are the start's and a load's, never put in again over what the user changed since.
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
    // Detections are followed (Auto Track): the periodic detection looks for the people.
    bool autoTracking = false;
  };
  struct Plan {
    // The current ROI record's preset (at a reconnection), or the record whole (the start).
    bool restoreRecord = true;
    // Its view, boxes and ignore areas (display mode, field of view, mirror, turn, band and
    // tracking); else the user's stay.
    bool recordView = true;
    // The boxes and ignore areas in force before the set-up go into the new one.
    bool carryBoxes = false;
    bool launchDetect = false;

    bool operator==(const Plan&) const = default;
  };

  static Plan plan(const Situation& situation);
};

}  // namespace corvane
