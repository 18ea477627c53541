package com.vendra.stage;

/**
 * The stage's command interface, handed to the host application through
 * RegistrerUnityMethod. Every method may be called from any thread; the
 * native side only logs, queues the command for the stage's main loop or
 * posts work to it.
 */
public final class IAndroidCallUnity implements com.vendra.first.api.IAndroidCallUnity {
    @Override
    public native void CallUnity(String methodName, String parameters);

    /** Byte form; answers true at once. */
    @Override
    public native boolean CallUnity(String methodName, String paramaters, byte[] data);

    /** Answers nothing (null) for every name. */
    @Override
    public native byte[] CallUnityGetValue(String methodName, String paramaters);
}
