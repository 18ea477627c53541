package com.vendra.stage.test;

import com.vendra.first.MyApplication;
import com.vendra.first.MyApplication.Answer;
import com.vendra.first.api.IAndroidCallUnity;
import com.vendra.stage.StageRuntime;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;

/**
 * The host route over JNI with the real script module: a copy of the sample
 * app package (settings, bundles, the signed module and its key), the host's
 * wake-up, the module's "WakeUpUnityComplate", "StartApp", then a command
 * that the module hands to the built-in dispatcher. Exit status 0 when all
 * checks hold.
 */
public final class StageModuleTest {
    private static final List<String> failures = new ArrayList<>();

    private static void check(boolean ok, String what) {
        if (!ok) failures.add(what);
    }

    private static Answer first(String name) {
        synchronized (MyApplication.answers) {
            for (Answer a : MyApplication.answers) if (a.name.equals(name)) return a;
        }
        return null;
    }

    private static boolean frameUntil(String name, int maxFrames) {
        for (int i = 0; i < maxFrames && first(name) == null; i++) StageRuntime.frame();
        return first(name) != null;
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]);
        Path source = Path.of(args[1]);
        Path root = Files.createTempDirectory("stage-module-test");
        Path pkg = root.resolve("package");
        try (var walk = Files.walk(source)) {
            for (Path p : (Iterable<Path>) walk::iterator) {
                Path target = pkg.resolve(source.relativize(p).toString());
                if (Files.isDirectory(p)) Files.createDirectories(target);
                else Files.copy(p, target, StandardCopyOption.REPLACE_EXISTING);
            }
        }
        Path persistent = Files.createDirectories(root.resolve("persistent"));

        StageRuntime.start(pkg.toString(), persistent.toString(), 1.0 / 30.0);
        for (int i = 0; i < 10 && MyApplication.proxy == null; i++) StageRuntime.frame();
        IAndroidCallUnity proxy = MyApplication.proxy;
        check(proxy != null, "the stage registered a command interface");
        if (proxy != null) {
            proxy.CallUnity("WakeUpUnity", "");
            check(frameUntil("WakeUpUnityComplate", 300), "the module answers WakeUpUnityComplate");
            Answer done = first("WakeUpUnityComplate");
            check(done != null && done.payload.length >= 2 && done.payload[1].equals("True"),
                    "WakeUpUnityComplate is True: " + done);
            proxy.CallUnity("StartApp", "");
            byte[] record = Files.readAllBytes(pkg.resolve("Samples/female.bytes"));
            check(proxy.CallUnity("CreateRole", "sample_female#Model#FemaleRole", record), "the byte call is taken");
            check(frameUntil("CreateRole", 900), "CreateRole is answered through the module and the dispatcher");
            Answer created = first("CreateRole");
            check(created != null && created.payload.length >= 2 && created.payload[1].equals("True"),
                    "CreateRole is True: " + created);
        }
        StageRuntime.shutdown();

        try (var walk = Files.walk(root)) {
            walk.sorted(Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
        }
        if (failures.isEmpty()) {
            System.out.println("stage module test: all checks passed, " + MyApplication.answers.size() + " answers");
            System.exit(0);
        }
        for (String f : failures) System.err.println("FAILED: " + f);
        for (Answer x : MyApplication.answers) System.err.println("  answer: " + x);
        System.exit(1);
    }
}
