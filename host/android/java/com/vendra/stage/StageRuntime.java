package com.vendra.stage;

/**
 * Runs the stage's main loop from the thread that calls start: that thread
 * becomes the stage's main thread and must call frame and shutdown too.
 */
public final class StageRuntime {
    private StageRuntime() {}

    /**
     * Starts the player on the app package folder and persistent storage and
     * creates the bundle bootstrap and the host bridge.
     *
     * @param frameSeconds 0 for real time; otherwise every frame advances the
     *     clock by this many seconds (scripted runs and tests).
     */
    public static native void start(String packagePath, String persistentPath, double frameSeconds);

    /** Runs one frame. */
    public static native void frame();

    /** Ends the run: every object torn down, the loop stopped. */
    public static native void shutdown();
}
