package com.vendra.first.api;

/** Test-only copy of the host app's command interface, as the stage expects it. */
public interface IAndroidCallUnity {
    void CallUnity(String methodName, String parameters);

    boolean CallUnity(String methodName, String paramaters, byte[] data);

    byte[] CallUnityGetValue(String methodName, String paramaters);
}
