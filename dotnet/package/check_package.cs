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

    // The frameworks that get the binding's sources: their spans come from System.Memory.
    private static readonly string[] SourceFrameworks = { "net461", "netstandard2.0" };

    // Which frameworks can use a folder's assets, nearest first (NuGet's rule, for the folders of
    // this package).
    private static readonly Dictionary<string, string[]> Compatible = new Dictionary<string, string[]>
    {
        { "net8.0", new[] { "netstandard2.1", "netstandard2.0" } },
        { "netcoreapp3.1", new[] { "netstandard2.1", "netstandard2.0" } },
        { "net48", new[] { "net461", "netstandard2.0" } },
        { "net461", new[] { "net461", "netstandard2.0" } },
        { "netstandard2.0", new[] { "netstandard2.0" } },
    };

    private static string Nearest(string framework, List<string> folders)
    {
        return Compatible[framework].FirstOrDefault(folders.Contains) ?? "";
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
                "[Content_Types].xml", "_rels/.rels", "Velmora.OcrCore.nuspec", "LICENSE", "THIRD-PARTY.md",
                "README.md", "icon.png", "lib/netstandard2.1/Velmora.OcrCore.dll",
                // An empty sources folder for .NET Standard 2.1: nearer than netstandard2.0's, so the
                // frameworks of the compiled assembly take no sources besides it.
                "contentFiles/cs/netstandard2.1/_._",
                "runtimes/linux-x64/native/libvelmora_ocr_core.so", "runtimes/win-x64/native/velmora_ocr_core.dll",
            };
            foreach (string framework in SourceFrameworks)
            {
                expected.Add("build/" + framework + "/Velmora.OcrCore.props");
                expected.AddRange(sources.Select(s => "contentFiles/cs/" + framework + "/Velmora.OcrCore/" + s));
            }
            if (properties != null) expected.Add(properties);
            Expect(properties != null && properties.EndsWith(".psmdcp"), "no core-properties part");
            foreach (string name in expected.Except(names)) Expect(false, "missing " + name);
            foreach (string name in names.Except(expected)) Expect(false, "unexpected entry " + name);
            Expect(names.Count == names.Distinct().Count(), "an entry appears twice");
            if (failures > 0) return 1;

            // Every extension has a content type; the relationships name the manifest and the
            // core properties.
            XNamespace types = "http://schemas.openxmlformats.org/package/2006/content-types";
            XElement typeList = Xml(zip, "[Content_Types].xml").Root;
            var extensions = typeList.Elements(types + "Default")
                .Select(e => (string)e.Attribute("Extension")).ToList();
            var overrides = typeList.Elements(types + "Override")
                .Select(e => (string)e.Attribute("PartName")).ToList();
            foreach (string name in names.Where(n => n != "[Content_Types].xml"))
            {
                string extension = Path.GetExtension(name).TrimStart('.');
                Expect(extension.Length > 0 ? extensions.Contains(extension) : overrides.Contains("/" + name),
                       "no content type for " + name);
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
            Expect((string)metadata.Element(nuspec + "license") == "Apache-2.0" &&
                       (string)metadata.Element(nuspec + "license")?.Attribute("type") == "expression",
                   "the licence is not the expression Apache-2.0");
            Expect(((string)metadata.Element(nuspec + "projectUrl") ?? "").StartsWith("https://"), "no project URL");
            Expect((string)metadata.Element(nuspec + "readme") == "README.md", "the readme is not README.md");
            // The readme is shown on the package's page, where a relative link leads nowhere.
            string readme = System.Text.Encoding.UTF8.GetString(Read(zip.GetEntry("README.md")));
            string projectUrl = (string)metadata.Element(nuspec + "projectUrl") ?? "";
            foreach (Match link in Regex.Matches(readme, @"\]\(([^)\s]+)\)"))
            {
                string target = link.Groups[1].Value;
                Expect(target.StartsWith(projectUrl + "/blob/main/"), "the readme links to " + target);
            }
            Expect(readme.Contains("ready") && readme.Contains("taken again"), "the readme does not tell the verdict");
            Expect(((string)metadata.Element(nuspec + "description") ?? "").Contains("retaken"),
                   "the description does not tell the verdict");
            Expect((string)metadata.Element(nuspec + "icon") == "icon.png", "the icon is not icon.png");
            var included = (metadata.Element(nuspec + "contentFiles")?.Elements(nuspec + "files") ??
                            Enumerable.Empty<XElement>())
                .Where(f => (string)f.Attribute("buildAction") == "Compile")
                .Select(f => (string)f.Attribute("include")).OrderBy(n => n).ToArray();
            Expect(included.SequenceEqual(SourceFrameworks.Select(f => "cs/" + f + "/Velmora.OcrCore/*.cs").OrderBy(n => n)),
                   "the sources are not content files compiled into .NET Framework and .NET Standard 2.0 projects");
            var groups = metadata.Element(nuspec + "dependencies").Elements(nuspec + "group").ToDictionary(
                g => (string)g.Attribute("targetFramework"),
                g => g.Elements(nuspec + "dependency").Select(d => (string)d.Attribute("id")).ToList());
            Expect(groups.ContainsKey(".NETFramework4.6.1") && groups[".NETFramework4.6.1"].Contains("System.Memory"),
                   ".NET Framework does not get System.Memory");
            Expect(groups.ContainsKey(".NETStandard2.1") && groups[".NETStandard2.1"].Count == 0,
                   ".NET Standard 2.1 (and .NET 6) should need nothing");
            foreach (string framework in SourceFrameworks)
            {
                string props = System.Text.Encoding.UTF8.GetString(
                    Read(zip.GetEntry("build/" + framework + "/Velmora.OcrCore.props")));
                Expect(props.Contains("<AllowUnsafeBlocks>true</AllowUnsafeBlocks>"),
                       "the " + framework + " props do not allow unsafe code");
                foreach (string source in sources)
                {
                    byte[] packed = Read(zip.GetEntry("contentFiles/cs/" + framework + "/Velmora.OcrCore/" + source));
                    Expect(packed.SequenceEqual(File.ReadAllBytes(Path.Combine(sourceDir, source))),
                           framework + "/" + source + " differs from the repository's");
                }
            }
            Expect(Read(zip.GetEntry("LICENSE")).SequenceEqual(File.ReadAllBytes(Path.Combine(repository, "LICENSE"))),
                   "LICENSE differs from the repository's");

            // What a PackageReference project of each framework takes, by NuGet's nearest-framework
            // rule over the folders present: the compiled assembly where .NET Standard 2.1 runs, the
            // sources elsewhere, never both.
            var libs = names.Where(n => n.StartsWith("lib/")).Select(n => n.Split('/')[1]).Distinct().ToList();
            var contents = names.Where(n => n.StartsWith("contentFiles/cs/")).Select(n => n.Split('/')[2])
                .Distinct().ToList();
            foreach (var pick in new[] {
                         new[] { "net8.0", "netstandard2.1", "netstandard2.1" },
                         new[] { "netcoreapp3.1", "netstandard2.1", "netstandard2.1" },
                         new[] { "net48", "", "net461" }, new[] { "net461", "", "net461" },
                         new[] { "netstandard2.0", "", "netstandard2.0" } })
            {
                string lib = Nearest(pick[0], libs), content = Nearest(pick[0], contents);
                Expect(lib == pick[1] && content == pick[2],
                       pick[0] + " takes lib '" + lib + "' and sources '" + content + "', not '" + pick[1] +
                           "' and '" + pick[2] + "'");
            }

            Expect(!names.Any(n => n.StartsWith("contentFiles/cs/netstandard2.1/") && n.EndsWith(".cs")),
                   "the frameworks of the compiled assembly would also compile the sources");

            // The compiled assembly refers to netstandard 2.1 alone among the platform's assemblies.
            string assembly = System.Text.Encoding.ASCII.GetString(Read(zip.GetEntry("lib/netstandard2.1/Velmora.OcrCore.dll")));
            Expect(assembly.Contains("netstandard") && !assembly.Contains("mscorlib"),
                   "the compiled assembly does not refer to netstandard alone");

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
