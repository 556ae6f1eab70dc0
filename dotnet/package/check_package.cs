// Checks the layout of Velmora.OcrCore.<version>.nupkg: the exact entries, the OPC parts that
// tie them together, the manifest, the binding's sources as in the repository, and native
// libraries for the platforms their folders name.
//   mono check_package.exe PACKAGE REPOSITORY
using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Linq;
using System.Text.RegularExpressions;
using System.Xml.Linq;

internal static class CheckPackage
{
    private static int failures;

    private static void Expect(bool condition, string what)
    {
        if (condition) return;
        ++failures;
        Console.Error.WriteLine("package: " + what);
    }

    private static byte[] Read(ZipArchiveEntry entry)
    {
        using (Stream stream = entry.Open())
        using (var copy = new MemoryStream())
        {
            stream.CopyTo(copy);
            return copy.ToArray();
        }
    }

    private static XDocument Xml(ZipArchive zip, string name)
    {
        using (Stream stream = zip.GetEntry(name).Open()) return XDocument.Load(stream);
    }

    private static int Main(string[] args)
    {
        string package = args[0], repository = args[1];
        string header = File.ReadAllText(Path.Combine(repository, "include", "velmora_ocr_core.h"));
        string version = string.Join(".", new[] { "MAJOR", "MINOR", "PATCH" }.Select(
            part => Regex.Match(header, "VERSION_" + part + @" (\d+)").Groups[1].Value));
        Expect(Path.GetFileName(package) == "Velmora.OcrCore." + version + ".nupkg",
               "file name " + Path.GetFileName(package) + " is not Velmora.OcrCore." + version + ".nupkg");

        string sourceDir = Path.Combine(repository, "dotnet", "Velmora.OcrCore");
        string[] sources = Directory.GetFiles(sourceDir, "*.cs").Select(Path.GetFileName).OrderBy(n => n).ToArray();
        using (ZipArchive zip = ZipFile.OpenRead(package))
        {
            var names = zip.Entries.Select(e => e.FullName).ToList();
            string properties = names.FirstOrDefault(n => n.StartsWith("package/services/metadata/core-properties/"));
            var expected = new List<string>
            {
                "[Content_Types].xml", "_rels/.rels", "Velmora.OcrCore.nuspec", "build/Velmora.OcrCore.props",
                "runtimes/linux-x64/native/libvelmora_ocr_core.so", "runtimes/win-x64/native/velmora_ocr_core.dll",
            };
            expected.AddRange(sources.Select(s => "contentFiles/cs/any/Velmora.OcrCore/" + s));
            if (properties != null) expected.Add(properties);
            Expect(properties != null && properties.EndsWith(".psmdcp"), "no core-properties part");
            foreach (string name in expected.Except(names)) Expect(false, "missing " + name);
            foreach (string name in names.Except(expected)) Expect(false, "unexpected entry " + name);
            Expect(names.Count == names.Distinct().Count(), "an entry appears twice");
            if (failures > 0) return 1;

            // Every extension has a content type; the relationships name the manifest and the
            // core properties.
            XNamespace types = "http://schemas.openxmlformats.org/package/2006/content-types";
            var extensions = Xml(zip, "[Content_Types].xml").Root.Elements(types + "Default")
                .Select(e => (string)e.Attribute("Extension")).ToList();
            foreach (string name in names.Where(n => n != "[Content_Types].xml"))
            {
                string extension = Path.GetExtension(name).TrimStart('.');
                Expect(extensions.Contains(extension), "no content type for ." + extension + " (" + name + ")");
            }
            XNamespace rels = "http://schemas.openxmlformats.org/package/2006/relationships";
            var targets = Xml(zip, "_rels/.rels").Root.Elements(rels + "Relationship").ToDictionary(
                e => (string)e.Attribute("Type"), e => (string)e.Attribute("Target"));
            Expect(targets.ContainsKey("http://schemas.microsoft.com/packaging/2010/07/manifest") &&
                       targets["http://schemas.microsoft.com/packaging/2010/07/manifest"] == "/Velmora.OcrCore.nuspec",
                   "_rels/.rels does not name /Velmora.OcrCore.nuspec as the manifest");
            Expect(targets.Values.Contains("/" + properties), "_rels/.rels does not name " + properties);

            // The manifest: id, version, the sources compiled into the consumer, System.Memory
            // where the framework lacks spans.
            XNamespace nuspec = "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd";
            XElement metadata = Xml(zip, "Velmora.OcrCore.nuspec").Root.Element(nuspec + "metadata");
            Expect(metadata != null, "the manifest has no metadata in the nuspec namespace");
            if (metadata == null) return 1;
            Expect((string)metadata.Element(nuspec + "id") == "Velmora.OcrCore", "id");
            Expect((string)metadata.Element(nuspec + "version") == version, "version is not " + version);
            Expect(!string.IsNullOrEmpty((string)metadata.Element(nuspec + "authors")), "no authors");
            Expect(!string.IsNullOrEmpty((string)metadata.Element(nuspec + "description")), "no description");
            Expect(new Version((string)metadata.Attribute("minClientVersion")) >= new Version(3, 3),
                   "contentFiles need minClientVersion 3.3 or later");
            XElement files = metadata.Element(nuspec + "contentFiles")?.Element(nuspec + "files");
            Expect(files != null && (string)files.Attribute("include") == "cs/any/Velmora.OcrCore/*.cs" &&
                       (string)files.Attribute("buildAction") == "Compile",
                   "the sources are not content files compiled into the project");
            var groups = metadata.Element(nuspec + "dependencies").Elements(nuspec + "group").ToDictionary(
                g => (string)g.Attribute("targetFramework"),
                g => g.Elements(nuspec + "dependency").Select(d => (string)d.Attribute("id")).ToList());
            Expect(groups.ContainsKey(".NETFramework4.6.1") && groups[".NETFramework4.6.1"].Contains("System.Memory"),
                   ".NET Framework does not get System.Memory");
            Expect(groups.ContainsKey(".NETStandard2.1") && groups[".NETStandard2.1"].Count == 0,
                   ".NET Standard 2.1 (and .NET 6) should need nothing");
            string props = System.Text.Encoding.UTF8.GetString(Read(zip.GetEntry("build/Velmora.OcrCore.props")));
            Expect(props.Contains("<AllowUnsafeBlocks>true</AllowUnsafeBlocks>"), "the props do not allow unsafe code");

            foreach (string source in sources)
            {
                byte[] packed = Read(zip.GetEntry("contentFiles/cs/any/Velmora.OcrCore/" + source));
                Expect(packed.SequenceEqual(File.ReadAllBytes(Path.Combine(sourceDir, source))),
                       source + " differs from the repository's");
            }

            // ELF x86-64 (e_machine 62) and PE32+ x86-64 (machine 0x8664).
            byte[] so = Read(zip.GetEntry("runtimes/linux-x64/native/libvelmora_ocr_core.so"));
            Expect(so.Length > 20 && so[0] == 0x7F && so[1] == 'E' && so[2] == 'L' && so[3] == 'F' &&
                       so[4] == 2 && BitConverter.ToUInt16(so, 18) == 62,
                   "the Linux library is not a 64-bit x86-64 ELF file");
            byte[] dll = Read(zip.GetEntry("runtimes/win-x64/native/velmora_ocr_core.dll"));
            int pe = dll.Length > 0x40 ? BitConverter.ToInt32(dll, 0x3C) : 0;
            Expect(dll.Length > pe + 6 && dll[0] == 'M' && dll[1] == 'Z' && dll[pe] == 'P' && dll[pe + 1] == 'E' &&
                       BitConverter.ToUInt16(dll, pe + 4) == 0x8664,
                   "the Windows library is not an x86-64 PE file");
        }
        if (failures > 0) return 1;
        Console.WriteLine("package layout: ok (" + package + ")");
        return 0;
    }
}
