package com.vendra.stage.test;

import com.vendra.first.MyApplication;
import com.vendra.first.MyApplication.Answer;
import com.vendra.first.api.IAndroidCallUnity;
import com.vendra.stage.StageRuntime;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.CountDownLatch;

/**
 * Loads the stage library, runs the stage loop on this thread, and drives the
 * stage from two other threads the way the app does: then checks every
 * answer that reached callBlock. Exit status 0 when all checks hold.
 */
public final class StageHostTest {
    /** Test script: echo listener for queued commands and launcher stand-ins. */
    private static native void installTestScript();

    private static final List<String> failures = new ArrayList<>();

    private static void check(boolean ok, String what) {
        if (!ok) failures.add(what);
    }

    private static String settings(String... keysAndValues) {
        StringBuilder xml = new StringBuilder("\uFEFF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Info>\n");
        for (int i = 0; i < keysAndValues.length; i += 2)
            xml.append("  <").append(keysAndValues[i]).append('>').append(keysAndValues[i + 1])
                    .append("</").append(keysAndValues[i]).append(">\n");
        return xml.append("</Info>\n").toString();
    }

    private static List<Answer> named(List<Answer> all, String name) {
        List<Answer> out = new ArrayList<>();
        for (Answer a : all) if (a.name.equals(name)) out.add(a);
        return out;
    }

    private static int indexOf(List<Answer> all, String name) {
        for (int i = 0; i < all.size(); i++) if (all.get(i).name.equals(name)) return i;
        return -1;
    }

    private static boolean payloadIs(Answer a, String... expected) {
        return a != null && Arrays.equals(a.payload, expected);
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Path root = Files.createTempDirectory("stage-android-test");
        Path pkg = Files.createDirectories(root.resolve("package"));
        Path persistent = Files.createDirectories(root.resolve("persistent"));
        // Bundle mode without an archive in the package: the gate opens on the second frame.
        Files.write(pkg.resolve("Config.xml"), settings("DebugMode", "1", "BundleMode", "1", "BundleOnline", "0",
                "GameFrameRate", "30", "GameVesion", "1.0.0", "SVNVesion", "1").getBytes(StandardCharsets.UTF_8));
        Files.write(pkg.resolve("Launch.xml"), settings("HotFixMode", "0", "HFDllUrl", "http://127.0.0.1/")
                .getBytes(StandardCharsets.UTF_8));

        StageRuntime.start(pkg.toString(), persistent.toString(), 1.0 / 30.0);
        installTestScript();
        for (int i = 0; i < 10 && MyApplication.proxy == null; i++) StageRuntime.frame();
        IAndroidCallUnity proxy = MyApplication.proxy;
        check(proxy != null, "the stage registered a command interface");
        if (proxy == null) finish(root);

        final String chinese = "中文参数😀";
        final boolean[] byteAnswers = new boolean[3];
        final byte[][] values = new byte[1][];
        CountDownLatch go = new CountDownLatch(1);
        Thread a = new Thread(() -> {
            await(go);
            proxy.CallUnity("CmdA1", "p1");
            proxy.CallUnity("StartApp", "");
            proxy.CallUnity("Explode", "");
            proxy.CallUnity("CmdA2", "p2");
            byteAnswers[0] = proxy.CallUnity("CmdA3", "p3", new byte[] {1, 2, 3, 4});
            values[0] = proxy.CallUnityGetValue("GetRoleInfo", "1");
        }, "host-a");
        Thread b = new Thread(() -> {
            await(go);
            proxy.CallUnity("WakeUpUnity", "");
            byteAnswers[1] = proxy.CallUnity("StartApp", "", new byte[] {9});
            byteAnswers[2] = proxy.CallUnity("WakeUpUnity", "", null);
            proxy.CallUnity("CmdB1", chinese);
        }, "host-b");
        a.start();
        b.start();
        go.countDown();
        while (a.isAlive() || b.isAlive()) StageRuntime.frame();
        a.join();
        b.join();
        // Two seconds of frames: the queue drains and the progress reports go on.
        for (int i = 0; i < 60; i++) StageRuntime.frame();
        StageRuntime.shutdown();

        List<Answer> all = new ArrayList<>(MyApplication.answers);
        check(!all.isEmpty() && all.get(0).name.equals("UnityInitFinish")
                && payloadIs(all.get(0), "UnityInitFinish", "true"), "UnityInitFinish comes first, with lower-case true");
        check(byteAnswers[0] && byteAnswers[1] && byteAnswers[2], "the byte form answers true");
        check(values[0] == null, "CallUnityGetValue answers nothing");

        check(payloadIs(named(all, "CmdA1").stream().findFirst().orElse(null), "CmdA1", "True", "p1"), "CmdA1 echoed");
        check(payloadIs(named(all, "CmdA3").stream().findFirst().orElse(null), "CmdA3", "True", "bytes:4"), "CmdA3 carried its bytes");
        check(payloadIs(named(all, "CmdB1").stream().findFirst().orElse(null), "CmdB1", "True", chinese),
                "texts cross in both directions unchanged");
        int a1 = indexOf(all, "CmdA1"), a2 = indexOf(all, "CmdA2"), a3 = indexOf(all, "CmdA3");
        check(a1 >= 0 && a1 < a2 && a2 < a3, "thread A's commands arrive in order, also after a failed answer");
        int wakeQueued = -1;
        for (int i = 0; i < all.size(); i++)
            if (all.get(i).name.equals("WakeUpUnity")) wakeQueued = i;
        check(wakeQueued >= 0 && payloadIs(all.get(wakeQueued), "WakeUpUnity", "True", "bytes:0"),
                "the byte form of WakeUpUnity is queued like any command");
        check(wakeQueued < indexOf(all, "CmdB1"), "thread B's commands arrive in order");

        List<Answer> launcher = named(all, "LauncherOn");
        check(launcher.size() == 2, "StartApp switches the launcher on in both forms, got " + launcher.size());
        for (Answer l : launcher) check(payloadIs(l, "LauncherOn", "True", "GameStart_Digital"), "launcher answer " + l);
        check(named(all, "StartApp").isEmpty(), "StartApp never reaches the queue");
        check(named(all, "InitFunc").size() == 1, "only the text form of WakeUpUnity wakes the launcher");

        List<Answer> progress = named(all, "WakeUpUnityProgress");
        check(progress.size() >= 3, "progress is reported every 0.5 s, got " + progress.size());
        for (Answer p : progress) check(payloadIs(p, "WakeUpUnityProgress", "True", "0"), "progress report " + p);
        check(indexOf(all, "WakeUpUnityProgress") < indexOf(all, "InitFunc"), "the first report precedes the wake-up routine");
        for (Answer x : all) check(x.thread.equals("main"), "answers arrive on the stage's main thread: " + x);
        check(MyApplication.made.get() >= all.size(), "a new host object for every call into the host");

        finish(root);
    }

    private static void await(CountDownLatch latch) {
        try {
            latch.await();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static void finish(Path root) throws Exception {
        try (var walk = Files.walk(root)) {
            walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
        if (failures.isEmpty()) {
            System.out.println("stage host test: all checks passed, " + MyApplication.answers.size() + " answers");
            System.exit(0);
        }
        for (String f : failures) System.err.println("FAILED: " + f);
        for (Answer x : MyApplication.answers) System.err.println("  answer: " + x);
        System.exit(1);
    }
}
